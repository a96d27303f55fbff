#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/result.h"

// Shared by the Windows side of the platform layer only: the API speaks UTF-16, the rest of the
// program UTF-8.
namespace host::platform::win {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// Text in a code page (CP_OEMCP, CP_ACP, ...) as UTF-8.
std::string fromCodePage(std::string_view bytes, UINT codePage);

// The system's text for an error code, first letter in lower case, without the trailing
// full stop and line break ("the system cannot find the file specified").
std::string errorText(DWORD code);
// kNotFound for a missing file or folder, kUnavailable for everything else.
ErrorCode errorKind(DWORD code);
// "<op> <path>: <the system's text>", of the kind errorKind gives.
Error systemError(const char* op, const std::string& path, DWORD err);

// Security attributes whose descriptor grants the current user full control and nobody else
// anything, with inheritance from the parent cut: the Windows form of modes 0700 and 0600.
// nullptr when the descriptor cannot be built (the object then gets the default one).
SECURITY_ATTRIBUTES* ownerOnlySecurity();

// Writes all of data to the handle; false on the first failed write.
bool writeAll(HANDLE h, std::string_view data);

}  // namespace host::platform::win
