#pragma once
// Every operator new and delete of this test program, counted: the bytes held now and the most
// held since the last reset. Memory taken by malloc directly (the image libraries' own) is not
// counted; the resident-size test covers that.

#include <cstddef>

namespace peaktest
{

size_t HeldBytes();
size_t MostHeldBytes(); // since ResetMostHeld()
void ResetMostHeld();

} // namespace peaktest
