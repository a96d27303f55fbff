#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

// Starting outside programs. Always an explicit argument list: no command shell ever sits
// between the caller and the program, so no argument can change what runs.
namespace host::platform {

// Starts the program detached: not waited for, no zombie left behind, standard streams on the
// null device. A bare name is looked up on PATH. Fails when the program cannot be started.
Status startDetached(const std::string& program, const std::vector<std::string>& args);

// Full path of a program found on PATH, or empty.
std::string findOnPath(const std::string& name);

// Reads an environment variable; empty when unset.
std::string getEnv(const std::string& name);

}  // namespace host::platform
