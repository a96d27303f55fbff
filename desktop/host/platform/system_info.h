#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::platform {

// The build's target system and processor, as the API reports them ("linux"/"windows", "amd64").
std::string targetOs();
std::string targetArch();

// The computer's host name; empty when it cannot be determined.
std::string hostName();
// Logical processors available to the process, counted once at first use; at least 1.
int logicalCpuCount();

// How the audit tells this process's own sockets apart in the machine's connection listings:
// Windows lists the owning process id beside each connection, Linux the socket's inode.
std::uint64_t currentProcessId();
// The inodes of the sockets this process holds open (Linux, from /proc/self/fd); empty where
// the system names sockets otherwise, and when the descriptors cannot be listed.
std::vector<std::uint64_t> ownSocketInodes();

}  // namespace host::platform
