#include "platform/memory.h"

#include <malloc.h>

namespace host::platform {

// The Windows heap already serves large blocks from their own virtual allocations and frees
// them at once; there is nothing to tune.
void tuneAllocatorForLargeBuffers() {}

void releaseFreeMemory() { (void)_heapmin(); }

}  // namespace host::platform
