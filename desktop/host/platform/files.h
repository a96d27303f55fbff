#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

// File reads and folder listings that say why they failed, for callers that must show it.
namespace host::platform {

// Reads a regular file (links followed) through a cap: at most maxBytes + 1 bytes, so callers
// can tell content over the cap whatever size the listing showed. Never blocks on a FIFO or
// device and never reads one: those fail with kInvalidInput "not a regular file: <path>".
// Other failures carry the system's reason, as in "open /x/y: permission denied".
Result<std::string> readRegularFileUpTo(const std::string& path, std::uint64_t maxBytes);

// Names in one folder ("." and ".." left out), in no particular order. Reads no metadata, so
// a large folder lists fast. Fails with the system's reason.
Result<std::vector<std::string>> listFolderNames(const std::string& path);

}  // namespace host::platform
