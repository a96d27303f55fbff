#pragma once

#include <optional>
#include <string>
#include <string_view>

// Registrable domains by the Public Suffix List: libpsl on Linux, the list's data file
// compiled into the program on Windows.
namespace host::platform {

// The registrable domain of a lower-case ASCII host name: its public suffix and the one label
// before it ("example.co.uk" for "www.example.co.uk"). nullopt when the host is itself a public
// suffix or has nothing before one. Pure after a first, thread-safe load; any thread.
std::optional<std::string> registrableDomain(std::string_view asciiHost);

}  // namespace host::platform
