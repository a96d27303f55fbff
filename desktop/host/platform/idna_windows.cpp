/*
 * Maps host names between Unicode and ASCII form through the system's IdnToAscii and IdnToUnicode,
 * widening the UTF-8 input for the call and narrowing the wide result back to UTF-8.
 */
#include "platform/idna.h"

#include <windows.h>

#include "platform/windows_text.h"

namespace host::platform {
namespace {

template <typename Convert>
std::optional<std::string> convert(std::string_view host, Convert fn) {
  if (host.empty()) return std::nullopt;
  const std::wstring in = win::widen(host);
  // With no output buffer, the first call returns the length needed in wide characters; zero or
  // less means the name was refused.
  const int n = fn(0, in.data(), static_cast<int>(in.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  if (fn(0, in.data(), static_cast<int>(in.size()), out.data(), n) != n) return std::nullopt;
  return win::narrow(out);
}

}  // namespace

std::optional<std::string> hostToAscii(std::string_view utf8Host) { return convert(utf8Host, IdnToAscii); }

std::optional<std::string> hostToUnicode(std::string_view asciiHost) { return convert(asciiHost, IdnToUnicode); }

}  // namespace host::platform
