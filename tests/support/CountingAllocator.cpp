// Replaces the global operator new and delete for this program with malloc, aligned_alloc and
// free, counting each block at its usable size so that new and delete count alike. Some blocks
// (the triangle trees' lines) are over-aligned, so the aligned forms are counted as well.

#include "tests/support/CountingAllocator.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{

// Bytes held right now, as the sum of malloc_usable_size over live blocks; Give subtracts the same
// measure, so each block adds and removes the same amount whichever new and delete forms were
// used.
std::atomic<size_t> g_held{0};
// High-water mark of g_held since the last ResetMostHeld; only Count raises it.
std::atomic<size_t> g_mostHeld{0};

void* Count(void* p)
{
    if (!p)
        return nullptr;
    // The usable size may be larger than the request; counting it instead of n lets Give, which is
    // not handed a size by most delete forms, subtract exactly what was added.
    const size_t size = malloc_usable_size(p);
    const size_t held = g_held.fetch_add(size, std::memory_order_relaxed) + size;
    size_t most = g_mostHeld.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads `most`, so the loop ends once the mark holds our
    // total or another thread has stored a larger one; relaxed order is enough because these are
    // totals, not a hand-off of data.
    while (held > most && !g_mostHeld.compare_exchange_weak(most, held, std::memory_order_relaxed))
    {
    }
    return p;
}

void* Take(size_t n)
{
    // Asking for at least one byte gives a zero-byte new a real block, so OrThrow does not take a
    // null from malloc(0) as a failure.
    return Count(std::malloc(n ? n : 1));
}

void* TakeAligned(size_t n, std::align_val_t alignment)
{
    const size_t a = static_cast<size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const size_t rounded = ((n ? n : 1) + a - 1) / a * a;
    // For example, n = 40 with a = 64 gives (40 + 63) / 64 * 64 = 64, and n = 0 is taken as 1,
    // which also gives 64.
    return Count(std::aligned_alloc(a, rounded));
}

void Give(void* p) noexcept
{
    if (!p)
        return;
    // The size has to be read before free, since the block cannot be asked afterwards.
    g_held.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

// The throwing forms report a failure through bad_alloc, while the nothrow forms pass Take's null
// straight back.
void* OrThrow(void* p)
{
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

namespace peaktest
{

size_t HeldBytes()
{
    return g_held.load(std::memory_order_relaxed);
}

size_t MostHeldBytes()
{
    return g_mostHeld.load(std::memory_order_relaxed);
}

void ResetMostHeld()
{
    // The mark starts from what is held now, so MostHeldBytes afterwards includes blocks that were
    // already live.
    g_mostHeld.store(g_held.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace peaktest

void* operator new(size_t n)
{
    return OrThrow(Take(n));
}
void* operator new[](size_t n)
{
    return OrThrow(Take(n));
}
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    return Take(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    return Take(n);
}
void* operator new(size_t n, std::align_val_t a)
{
    return OrThrow(TakeAligned(n, a));
}
void* operator new[](size_t n, std::align_val_t a)
{
    return OrThrow(TakeAligned(n, a));
}
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return TakeAligned(n, a);
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return TakeAligned(n, a);
}
// Every delete form ignores size and alignment and ends in Give; blocks from aligned_alloc go back
// through free like the others.
void operator delete(void* p) noexcept
{
    Give(p);
}
void operator delete[](void* p) noexcept
{
    Give(p);
}
void operator delete(void* p, size_t) noexcept
{
    Give(p);
}
void operator delete[](void* p, size_t) noexcept
{
    Give(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Give(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Give(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    Give(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    Give(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    Give(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    Give(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    Give(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    Give(p);
}
