#pragma once
// CVStopTimer: a stopwatch that the timer advances by the frame time while it runs.
// The game reads hours, minutes and seconds and switches `running` directly.

#include "foundation/CVObject.h" // Required for: CVObject

class CVStopTimer : public CVObject
{
public:
    CVStopTimer() = default;
    ~CVStopTimer() override = default;

    void Reset(); // stops it and sets the time to zero

    int minutes = 0; // 0..59
    int hours = 0;
    float seconds = 0.0f; // 0 up to below 60
    int running = 0;      // non-zero while it runs
};
