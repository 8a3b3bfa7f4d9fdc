#pragma once
// The runtime's pseudo-random generator, our own so that a seed gives the same draws on every
// machine: the classic linear congruential generator of the C runtime the system was built with.
// One state for the whole process; the start seed is 1.

#include <cstdint> // Required for: uint32_t

namespace os
{

constexpr int kRandMax = 32767;

void srand(uint32_t seed);
// state = state * 214013 + 2531011; returns (state >> 16) & 0x7FFF, in 0..kRandMax.
int rand();

} // namespace os
