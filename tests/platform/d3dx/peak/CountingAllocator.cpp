// Replaces the global operator new and delete for this program with malloc and free, counting
// each block at its usable size so that new and delete count alike.

#include "tests/platform/d3dx/peak/CountingAllocator.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{

// Bytes held now, each block counted at malloc_usable_size so that Give subtracts the same amount
// Take added.
std::atomic<size_t> g_held{0};
// The highest value g_held has reached since the last ResetMostHeld.
std::atomic<size_t> g_mostHeld{0};

void* Take(size_t n)
{
    // A request for 0 bytes asks malloc for 1, so new(0) still gets a distinct non-null block.
    void* p = std::malloc(n ? n : 1);
    if (!p)
        return nullptr;
    const size_t size = malloc_usable_size(p);
    const size_t held = g_held.fetch_add(size, std::memory_order_relaxed) + size;
    size_t most = g_mostHeld.load(std::memory_order_relaxed);
    // Raises the maximum only while held exceeds it. A failed exchange reloads most, and the loop
    // retries.
    while (held > most && !g_mostHeld.compare_exchange_weak(most, held, std::memory_order_relaxed))
    {
    }
    return p;
}

void Give(void* p) noexcept
{
    if (!p)
        return;
    g_held.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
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
    // The peak restarts from what is held now, not from zero.
    g_mostHeld.store(g_held.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace peaktest

void* operator new(size_t n)
{
    if (void* p = Take(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n)
{
    // Array new shares the throwing path, so it also throws bad_alloc on failure.
    return operator new(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    return Take(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    return Take(n);
}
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
