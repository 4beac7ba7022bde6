/*
 * Makes a single malloc_trim call under glibc and otherwise does nothing.
 */
#include "platform/memory_release.h"

#include <malloc.h>

namespace quor {

void releaseFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace quor
