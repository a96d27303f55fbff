#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/result.h"

// Starting outside programs. Always an explicit argument list: no command shell ever sits
// between the caller and the program, so no argument can change what runs.
namespace host::platform {

// Starts the program detached: not waited for, no zombie left behind, standard streams on the
// null device. A bare name is looked up on PATH. Fails when the program cannot be started.
Status startDetached(const std::string& program, const std::vector<std::string>& args);

// Starts an outside program detached: startDetached, or a recorder in tests.
using ProcessStarter = std::function<Status(const std::string& program, const std::vector<std::string>& args)>;

// Full path of a program found on PATH, or empty.
std::string findOnPath(const std::string& name);

// Reads an environment variable; empty when unset.
std::string getEnv(const std::string& name);

#ifdef _WIN32
// Only Windows reads system facts through console tools; the Linux audit reads files.

// Runs a console program (looked up on PATH) without a window, waits for it and gives its
// standard output, read in the OEM code page the system's console tools write, as UTF-8.
// Fails when it cannot be started, ends with a non-zero status, or still runs after
// timeoutMs (0: no limit); the program and every process it started end together.
Result<std::string> runCaptured(const std::string& program, const std::vector<std::string>& args, long timeoutMs = 0);

// The command line that hands each argument to the program unchanged under the rules of the
// C runtime's parser: quotes only where needed, backslashes doubled only before a quote.
std::wstring buildCommandLine(const std::wstring& program, const std::vector<std::wstring>& args);
#endif

}  // namespace host::platform
