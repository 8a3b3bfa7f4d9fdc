#pragma once
// The time the program spends inside the OpenGL driver. The benchmark is linked with the linker's
// --wrap for every GL function the gfx backend calls and for SDL_GL_SwapWindow (DriverTime.cpp
// holds the list; CMakeLists.txt reads the names from it), so each call of the backend into the
// driver passes through a timer. Everything runs on the main thread; nothing here locks.

#include <cstdint>    // Required for: int64_t
#include <functional> // Required for: std::function

namespace drivertime
{

// Totals since the program started.
struct Tally
{
    int64_t glNs = 0;   // inside GL calls (state, uploads, draws: the driver's work on this thread)
    int64_t glCalls = 0;
    int64_t swapNs = 0; // inside SDL_GL_SwapWindow (the present: flush, rasterise, copy to the window)
    int64_t swaps = 0;
};

const Tally& Totals();

// Called after every swap returned (the frame is on the screen); empty for none.
void SetAfterSwap(std::function<void()> hook);

// The monotonic clock the tally uses, in nanoseconds.
int64_t NowNs();

// What one NowNs() costs: every timed call reads the clock twice, so this is the instrument's own
// share in each call (measured once).
double ClockReadNs();

} // namespace drivertime
