#pragma once

// The allocator's handling of large buffers. Scans hold whole files of up to 32 MiB in memory;
// without this, the C library keeps such blocks for reuse after they are freed, so a burst of
// uploads would leave the process hundreds of megabytes larger for the rest of its life.
namespace host::platform {

// Makes large blocks come from and go straight back to the operating system. Call once, early,
// before other threads start.
void tuneAllocatorForLargeBuffers();

// Hands memory that is free but still held by the allocator back to the operating system.
// Cheap enough to call after each large request; any thread.
void releaseFreeMemory();

}  // namespace host::platform
