#include <exception>

#include "app/app.h"
#include "core/embedded.h"

int main() {
  try {
    return host::app::runDesktopHost(host::core::embeddedUiFiles());
  } catch (...) {
    return 1;  // nothing is shown or logged; the next launch starts afresh
  }
}
