// The C runtime's linear congruential generator, one state per process.

#include "platform/os/Random.h"

#include <atomic> // Required for: std::atomic

namespace os
{
namespace
{
std::atomic<uint32_t> g_nState{1};
}

void srand(uint32_t seed)
{
    g_nState.store(seed);
}

int rand()
{
    uint32_t state = g_nState.load();
    uint32_t next;
    do
    {
        next = state * 214013u + 2531011u; // unsigned: wraps modulo 2^32 as intended
    } while (!g_nState.compare_exchange_weak(state, next));
    return static_cast<int>((next >> 16) & 0x7FFF);
}

} // namespace os
