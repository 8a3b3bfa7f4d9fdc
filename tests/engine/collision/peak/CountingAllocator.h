#pragma once
// Every operator new and delete of this test program, the aligned ones too, counted: the bytes
// held now and the most held since the last reset.

#include <cstddef>

namespace peaktest
{

size_t HeldBytes();
size_t MostHeldBytes(); // since ResetMostHeld()
void ResetMostHeld();

} // namespace peaktest
