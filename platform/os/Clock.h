#pragma once
// Clocks: the performance counter (reported at 10 MHz, so the timer's tick thresholds keep their
// meaning), the millisecond clock and Sleep. All three go through one clock source that a test
// can replace, so engine code that sleeps a second per pass or measures frame times runs on
// simulated time.

#include <atomic>  // Required for: std::atomic
#include <cstdint> // Required for: int64_t, uint32_t

namespace os
{

constexpr int64_t kPerformanceFrequency = 10'000'000; // counter ticks per second

// Frequency of the performance counter; false (and 0) when the clock source has none.
bool QueryPerformanceFrequency(int64_t* frequency);
// Current counter reading in ticks of kPerformanceFrequency; false (and 0) without a counter.
bool QueryPerformanceCounter(int64_t* count);
// Milliseconds since an arbitrary start, wrapping at 2^32 like the original.
uint32_t TimeGetTime();
// Blocks the calling thread for `ms` milliseconds (a simulated clock only advances instead).
void Sleep(uint32_t ms);

// Where the three calls above get their time from.
class ClockSource
{
public:
    virtual ~ClockSource() = default;
    virtual bool HasPerformanceCounter() { return true; }
    virtual int64_t Counter() = 0;       // ticks of kPerformanceFrequency
    virtual uint32_t Milliseconds() = 0; // wraps at 2^32
    virtual void Sleep(uint32_t ms) = 0;
};

// Installs `source` for every thread; null restores the real monotonic clock. The caller keeps
// the source alive until it is replaced.
void SetClockSource(ClockSource* source);
ClockSource* GetClockSource(); // never null

// A simulated clock for tests: time moves only when told to. Sleep advances it by the requested
// milliseconds, counts the call and yields, so a worker thread that sleeps in a loop does not
// starve the test. Safe to read and advance from several threads.
class ManualClock : public ClockSource
{
public:
    bool HasPerformanceCounter() override { return m_bHasCounter.load(); }
    int64_t Counter() override;       // also advances by the step per read, after reading
    uint32_t Milliseconds() override; // the counter divided by 10000, truncated
    void Sleep(uint32_t ms) override;

    void SetHasPerformanceCounter(bool has) { m_bHasCounter.store(has); }
    void SetTicks(int64_t ticks) { m_nTicks.store(ticks); } // may also move time backwards
    void AdvanceTicks(int64_t ticks) { m_nTicks.fetch_add(ticks); }
    void AdvanceSeconds(double seconds);
    // Ticks added after every Counter() read; lets code that polls the counter until it catches
    // up terminate on a clock that otherwise stands still. 0 by default.
    void SetStepPerRead(int64_t ticks) { m_nStepPerRead.store(ticks); }

    int64_t Ticks() const { return m_nTicks.load(); }
    int SleepCount() const { return m_nSleeps.load(); }
    uint64_t SleptMilliseconds() const { return m_nSleptMs.load(); }

private:
    std::atomic<int64_t> m_nTicks{0};
    std::atomic<int64_t> m_nStepPerRead{0};
    std::atomic<bool> m_bHasCounter{true};
    std::atomic<int> m_nSleeps{0};
    std::atomic<uint64_t> m_nSleptMs{0};
};

// Installs a clock for the lifetime of the scope and restores the one before it.
class ScopedClockSource
{
public:
    explicit ScopedClockSource(ClockSource* source) : m_pPrevious(GetClockSource())
    {
        SetClockSource(source);
    }
    ~ScopedClockSource() { SetClockSource(m_pPrevious); }
    ScopedClockSource(const ScopedClockSource&) = delete;
    ScopedClockSource& operator=(const ScopedClockSource&) = delete;

private:
    ClockSource* m_pPrevious;
};

} // namespace os
