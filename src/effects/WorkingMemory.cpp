#include "effects/WorkingMemory.h"

// Any C library header defines __GLIBC__ on glibc; without one the test below is always false.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace WorkingMemory {

void keepFreedBuffers()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

} // namespace WorkingMemory
