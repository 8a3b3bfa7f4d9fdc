// CVTimer: frame time measurement with clamps and the stopwatch list.

#include "engine/core/CVTimer.h"

#include <cstdint> // Required for: intptr_t
#include <new>     // Required for: std::nothrow

#include "engine/core/CVEngineGlobals.h" // Required for: g_nTimeFreeze
#include "foundation/CVLog.h"            // Required for: g_EngineLog
#include "platform/os/Clock.h" // Required for: os::QueryPerformanceCounter/Frequency, os::TimeGetTime

namespace
{
constexpr int64_t kMaxBackwardWait = 100000; // ticks the counter may lag before we stop waiting
constexpr int64_t kBackwardJumpTicks = 1000; // the interval a larger backward jump counts as
constexpr float kMaxFrameCounter = 0.4f;
constexpr float kMaxFrameMilliseconds = 0.5f;
constexpr float kNegativeFrame = 0.1f;

int64_t ReadCounter()
{
    int64_t value = 0;
    os::QueryPerformanceCounter(&value);
    return value;
}

int64_t ReadMilliseconds()
{
    return static_cast<int64_t>(static_cast<uint32_t>(os::TimeGetTime())); // zero-extended
}
} // namespace

CVTimer::CVTimer()
{
    Init();
}

CVTimer::~CVTimer() = default; // TDynArray frees its block, not the stopwatches

void CVTimer::Init()
{
    int64_t ticksPerSecond = 0;
    if (os::QueryPerformanceFrequency(&ticksPerSecond) && ticksPerSecond > 0)
    {
        frequency = ticksPerSecond;
        last = ReadCounter();
        secondsPerTick = static_cast<float>(1.0 / static_cast<double>(frequency));
        usePerformanceCounter = 1;
    }
    else
    {
        frequency = 0;
        last = ReadMilliseconds();
        secondsPerTick = 0.001f;
        usePerformanceCounter = 0;
    }
}

void CVTimer::Update()
{
    if (usePerformanceCounter)
    {
        now = ReadCounter();
        if (last - now > kMaxBackwardWait)
            last = now - kBackwardJumpTicks; // the counter jumped back: count a short interval
        else
            while (now < last) // a small step back: wait until it catches up
                now = ReadCounter();
    }
    else
    {
        now = ReadMilliseconds();
    }

    frameTime = static_cast<float>(now - last) * secondsPerTick;

    if (usePerformanceCounter)
    {
        if (frameTime > kMaxFrameCounter)
        {
            frameTime = kMaxFrameCounter;
            now = ReadCounter();
        }
        else if (frameTime < 0.0f)
        {
            frameTime = kNegativeFrame;
            do
                now = ReadCounter();
            while (now < last);
        }
    }
    else
    {
        if (frameTime > kMaxFrameMilliseconds)
            frameTime = kMaxFrameMilliseconds;
        else if (frameTime < 0.0f)
            frameTime = kNegativeFrame; // the 32-bit clock wrapped
    }

    last = now;

    if (g_nTimeFreeze > 0)
    {
        frameTime = 0.0f;
        fps = 0.0f;
        return;
    }

    for (int i = 0; i < stopTimers.count; ++i)
    {
        CVStopTimer* timer = stopTimers.data[i];
        if (!timer->running)
            continue;
        timer->seconds += frameTime;
        if (timer->seconds >= 60.0f) // one carry is enough: a frame is at most 0.5 s
        {
            timer->seconds -= 60.0f;
            timer->minutes += 1;
            if (timer->minutes > 59)
            {
                timer->minutes -= 60;
                timer->hours += 1;
            }
        }
    }

    // Two updates within one clock tick give 0: report 0 fps rather than infinity.
    fps = frameTime > 0.0f ? 1.0f / frameTime : 0.0f;
}

CVStopTimer* CVTimer::AddStopTimer()
{
    CVStopTimer* timer = new (std::nothrow) CVStopTimer();
    if (!timer)
        return nullptr;
    DynArrayInsertAfter(stopTimers.data, stopTimers.count, stopTimers.count - 1, timer);
    stopTimers.count += 1;
    return timer;
}

int CVTimer::RemoveStopTimer(CVStopTimer* timer)
{
    if (!stopTimers.Remove(timer))
        return 0;
    delete timer;
    return 1;
}

void CVTimer::Release()
{
    for (int i = 0; i < stopTimers.count; ++i)
    {
        CVStopTimer* timer = stopTimers.data[i];
        g_EngineLog.Printf("WARNUNG in %s: stop timer %lld noch vorhanden!", __PRETTY_FUNCTION__,
                           static_cast<long long>(reinterpret_cast<intptr_t>(timer)));
        delete timer;
    }
    delete[] stopTimers.data;
    stopTimers.data = nullptr;
    stopTimers.count = 0;
}
