#include "platform/idna.h"

#include <idn2.h>

namespace host::platform {
namespace {

std::optional<std::string> take(int rc, char* out) {
  if (rc != IDN2_OK || out == nullptr) {
    idn2_free(out);
    return std::nullopt;
  }
  std::string text(out);
  idn2_free(out);
  return text;
}

}  // namespace

std::optional<std::string> hostToAscii(std::string_view utf8Host) {
  const std::string in(utf8Host);
  char* out = nullptr;
  // Non-transitional UTS #46 processing, as browsers do: input mapped (case, width, dots)
  // before the IDNA 2008 rules are applied.
  const int rc = idn2_to_ascii_8z(in.c_str(), &out, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  return take(rc, out);
}

std::optional<std::string> hostToUnicode(std::string_view asciiHost) {
  const std::string in(asciiHost);
  char* out = nullptr;
  const int rc = idn2_to_unicode_8z8z(in.c_str(), &out, 0);
  return take(rc, out);
}

}  // namespace host::platform
