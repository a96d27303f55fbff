#pragma once

#include <string_view>

#include "api/route_context.h"
#include "platform/result.h"

namespace host::api {

inline constexpr std::string_view kOnlyHttpLinks = "only http/https URLs may be opened in system browser";

// Opens an http or https link in the user's default browser: the text is trimmed, parsed as a
// URL and, when its scheme is http or https in any letter case, handed over in its normal form
// (scheme in lower case) as one argument of the system's hand-over program, started detached.
// Fails with kOnlyHttpLinks for anything else, or with the starter's error. Any thread.
platform::Status openInSystemBrowser(std::string_view text, const ProcessStarter& start);

}  // namespace host::api
