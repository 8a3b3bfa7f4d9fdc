#pragma once
// The allocator's free memory handed back to the system. Loading a level holds whole files,
// archives and decoded pictures at once; once they are freed, the allocator keeps their pages
// for later requests, and the process's resident size stays at the loading peak.

namespace os
{

// Gives every whole free page of the allocator's heaps back to the system (their contents are
// gone, the address range stays the allocator's). Costs a walk over the free lists: call it
// after a load, not per frame.
void ReleaseFreeMemory();

} // namespace os
