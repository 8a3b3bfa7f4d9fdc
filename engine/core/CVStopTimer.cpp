// CVStopTimer: stopwatch record advanced by CVTimer::Update.

#include "engine/core/CVStopTimer.h"

void CVStopTimer::Reset()
{
    running = 0;
    minutes = 0;
    hours = 0;
    seconds = 0.0f;
}
