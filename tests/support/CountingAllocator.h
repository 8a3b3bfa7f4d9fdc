#pragma once
// Every operator new and delete of a test program that links CountingAllocator.cpp, the aligned
// ones too, counted: the bytes held now and the most held since the last reset. Memory taken by
// malloc directly (a C library's own) is not counted; a resident-size check covers that.

#include <cstddef>

namespace peaktest
{

size_t HeldBytes();
size_t MostHeldBytes(); // since ResetMostHeld()
void ResetMostHeld();

} // namespace peaktest
