#pragma once

#include <string>

namespace host::platform {

// The build's target system and processor, as the API reports them ("linux"/"windows", "amd64").
std::string targetOs();
std::string targetArch();

}  // namespace host::platform
