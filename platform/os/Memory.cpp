// The allocator's free pages back to the system; see Memory.h.

#include "platform/os/Memory.h"

#include <malloc.h> // Required for: malloc_trim() (glibc)

namespace os
{

void ReleaseFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace os
