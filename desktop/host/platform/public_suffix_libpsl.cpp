#include "platform/public_suffix.h"

#include <libpsl.h>

namespace host::platform {

std::optional<std::string> registrableDomain(std::string_view asciiHost) {
  // The newer of the list libpsl carries and the one the system keeps up to date.
  static const psl_ctx_t* const psl = psl_latest(nullptr);
  if (psl == nullptr) return std::nullopt;
  const std::string host(asciiHost);
  const char* domain = psl_registrable_domain(psl, host.c_str());
  if (domain == nullptr) return std::nullopt;
  return std::string(domain);
}

}  // namespace host::platform
