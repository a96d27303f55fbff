#pragma once

#include <string>

namespace host::platform {

// The build's target system and processor, as the API reports them ("linux"/"windows", "amd64").
std::string targetOs();
std::string targetArch();

// The computer's host name; empty when it cannot be determined.
std::string hostName();
// Logical processors available to the process, counted once at first use; at least 1.
int logicalCpuCount();

}  // namespace host::platform
