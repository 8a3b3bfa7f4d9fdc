#pragma once
// CVTimer: measures the time between two passes of the frame loop on the performance counter
// (or the millisecond clock where there is none), clamps it so nothing jumps after a stall, and
// advances the running stopwatches.

#include <cstdint> // Required for: int64_t, uint8_t

#include "engine/core/CVStopTimer.h" // Required for: CVStopTimer
#include "foundation/CVObject.h"     // Required for: CVObject
#include "foundation/TDynArray.h"    // Required for: TDynArray

class CVTimer : public CVObject
{
public:
    CVTimer();           // calls Init: the first interval starts here
    ~CVTimer() override; // frees the list only; Release deletes the stopwatches

    void Init();   // chooses the clock and takes the first reading
    void Update(); // one measurement; frozen (frame time 0) while g_nTimeFreeze > 0

    CVStopTimer* AddStopTimer();             // a stopped stopwatch at 0, owned by the timer
    int RemoveStopTimer(CVStopTimer* timer); // 1 when found and deleted
    void Release();                          // warns about and deletes every stopwatch left

    int64_t frequency = 0; // ticks per second; 0 on the millisecond clock
    int64_t now = 0;       // reading of the current update
    int64_t last = 0;      // reading of the previous update
    float secondsPerTick = 0.0f;
    float frameTime = 0.0f; // seconds; what the whole program moves by
    uint8_t usePerformanceCounter = 0;
    float fps = 0.0f; // 1 / frameTime; 0 when the frame time is 0
    TDynArray<CVStopTimer*> stopTimers;
};

extern CVTimer g_Timer;
