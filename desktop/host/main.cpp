#include <exception>

#include "app/app.h"

int main() {
  try {
    return host::app::runDesktopHost();
  } catch (...) {
    return 1;  // nothing is shown or logged; the next launch starts afresh
  }
}
