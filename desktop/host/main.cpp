#include <exception>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/embedded.h"

namespace {

int run(const std::vector<std::string>& args) {
  try {
    return host::app::runDesktopHost(host::core::embeddedUiFiles(), host::app::parseLaunchArguments(args));
  } catch (...) {
    return 1;  // nothing is shown or logged; the next launch starts afresh
  }
}

}  // namespace

#ifdef _WIN32
// The UTF-16 entry of a GUI-subsystem program. Only ASCII flags are looked for, so the
// arguments are narrowed byte by byte: anything else never matches.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a;
    for (const wchar_t* p = argv[i]; *p; ++p) a += *p < 0x80 ? static_cast<char>(*p) : '?';
    args.push_back(std::move(a));
  }
  return run(args);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc)); }
#endif
