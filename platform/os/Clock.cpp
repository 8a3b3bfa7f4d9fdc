// Clocks on the monotonic system clock, or on whatever source a test installed.

#include "platform/os/Clock.h"

#include <atomic> // Required for: std::atomic
#include <chrono> // Required for: std::chrono::steady_clock
#include <cmath>  // Required for: std::llround
#include <thread> // Required for: std::this_thread

namespace os
{
namespace
{

// Default source when no test clock is installed; steady_clock never goes back, so readings do not
// jump with wall-clock changes.
class RealClock : public ClockSource
{
public:
    int64_t Counter() override
    {
        using Ticks = std::chrono::duration<int64_t, std::ratio<1, kPerformanceFrequency>>;
        // duration_cast converts steady_clock's time to 100 ns ticks, truncating any finer part.
        return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    uint32_t Milliseconds() override
    {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        return static_cast<uint32_t>(ms.count()); // wraps like the original's 49.7-day counter
    }
    void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

RealClock g_RealClock;
// Null means the real clock; atomic so a source installed on one thread is seen on others without
// a lock.
std::atomic<ClockSource*> g_pSource{nullptr};

} // namespace

void SetClockSource(ClockSource* source)
{
    g_pSource.store(source);
}

ClockSource* GetClockSource()
{
    ClockSource* source = g_pSource.load();
    return source ? source : &g_RealClock;
}

bool QueryPerformanceFrequency(int64_t* frequency)
{
    bool has = GetClockSource()->HasPerformanceCounter();
    if (frequency)
        *frequency = has ? kPerformanceFrequency : 0;
    // True only when the source has a counter and a pointer was given.
    return has && frequency;
}

bool QueryPerformanceCounter(int64_t* count)
{
    ClockSource* source = GetClockSource();
    bool has = source->HasPerformanceCounter();
    if (count)
        *count = has ? source->Counter() : 0;
    return has && count;
}

uint32_t TimeGetTime()
{
    return GetClockSource()->Milliseconds();
}

void Sleep(uint32_t ms)
{
    GetClockSource()->Sleep(ms);
}

int64_t ManualClock::Counter()
{
    // fetch_add returns the value before the step: after SetTicks(5) with step 2, reads give 5,
    // then 7.
    return m_nTicks.fetch_add(m_nStepPerRead.load());
}

uint32_t ManualClock::Milliseconds()
{
    // 10000 ticks per millisecond, so 25000 ticks give 2; the cast through uint64_t wraps the
    // result modulo 2^32.
    return static_cast<uint32_t>(static_cast<uint64_t>(m_nTicks.load() / (kPerformanceFrequency / 1000)));
}

void ManualClock::Sleep(uint32_t ms)
{
    m_nTicks.fetch_add(static_cast<int64_t>(ms) * (kPerformanceFrequency / 1000));
    m_nSleeps.fetch_add(1);
    m_nSleptMs.fetch_add(ms);
    std::this_thread::yield();
}

void ManualClock::AdvanceSeconds(double seconds)
{
    // Rounded to the nearest tick: 0.5 s adds 5,000,000.
    m_nTicks.fetch_add(std::llround(seconds * static_cast<double>(kPerformanceFrequency)));
}

} // namespace os
