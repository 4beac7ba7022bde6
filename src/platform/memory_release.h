// Freed memory back to the system: the C library keeps what a large buffer
// freed (once a block of tens of MB has come and gone, glibc serves blocks
// of that size from its heaps and keeps them resident when they are freed).
#pragma once

namespace quor {

// Returns the free pages of every heap to the system. Takes milliseconds
// while other threads' allocations wait: for a worker thread, after it
// freed a large buffer.
void releaseFreedMemory();

}  // namespace quor
