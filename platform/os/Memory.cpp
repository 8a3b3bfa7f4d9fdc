// The allocator's free pages back to the system; see Memory.h.

#include "platform/os/Memory.h"

#include <malloc.h> // Required for: malloc_trim(), mallopt() (glibc)

namespace os
{

void ReturnLargeBlocksWhenFreed()
{
#ifdef __GLIBC__
    // The allocator's own starting limit; setting it keeps it there.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void ReleaseFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace os
