#pragma once
// The allocator's free memory handed back to the system. Loading a level holds whole files,
// archives and decoded pictures at once; once they are freed, the allocator keeps their pages
// for later requests, and the process's resident size stays at the loading peak.

namespace os
{

// Large blocks (128 KiB and more: files, archives, pictures) get pages of their own, which go
// back to the system as soon as the block is freed. The allocator would otherwise move that limit
// up after the first large block is freed, and keep later large blocks in its heap.
void ReturnLargeBlocksWhenFreed();

// Gives every whole free page of the allocator's heaps back to the system (their contents are
// gone, the address range stays the allocator's). Costs a walk over the free lists: call it
// after a load, not per frame.
void ReleaseFreeMemory();

} // namespace os
