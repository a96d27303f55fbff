#include "platform/shell.h"

#include "platform/text.h"
#include "platform/url.h"

namespace host::platform {

Status openLinkInBrowser(std::string_view text, const ProcessStarter& start) {
  const std::string_view trimmed = trimAsciiSpace(text);
  auto url = parseUrl(trimmed);
  const std::string scheme = url ? asciiLower(url->scheme) : std::string();
  if (scheme != "http" && scheme != "https") return makeError(ErrorCode::kInvalidInput, std::string(kOnlyHttpLinks));
  // A URI begins with its scheme, so the rest of the text follows it unchanged.
  const std::string normal = scheme + std::string(trimmed.substr(scheme.size()));
  const Command cmd = defaultBrowserCommand(normal);
  return start ? start(cmd.program, cmd.args) : startDetached(cmd.program, cmd.args);
}

}  // namespace host::platform
