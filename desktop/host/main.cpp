#include <exception>

#include "app/app.h"
#include "core/embedded.h"

namespace {

int run() {
  try {
    return host::app::runDesktopHost(host::core::embeddedUiFiles());
  } catch (...) {
    return 1;  // nothing is shown or logged; the next launch starts afresh
  }
}

}  // namespace

#ifdef _WIN32
// The UTF-16 entry of a GUI-subsystem program; it reads no arguments.
int wmain() { return run(); }
#else
int main() { return run(); }
#endif
