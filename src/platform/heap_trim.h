// Gives the allocator's free memory back to the system, for use after a
// burst of short-lived allocations (the start-up's shader builds).
#pragma once

namespace quor {

// No-op where the C library has no such call. Safe on any thread.
void returnFreeHeapToSystem();

}  // namespace quor
