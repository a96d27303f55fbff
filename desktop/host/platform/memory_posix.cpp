#include "platform/memory.h"

#include <malloc.h>

namespace host::platform {

void tuneAllocatorForLargeBuffers() {
  // A fixed threshold: glibc otherwise raises it to the size of each mapped block freed (up to
  // 32 MiB), after which file-sized buffers land in arenas that never shrink.
  (void)mallopt(M_MMAP_THRESHOLD, 1 << 20);  // a refusal leaves the default, which still works
}

void releaseFreeMemory() { (void)malloc_trim(0); }

}  // namespace host::platform
