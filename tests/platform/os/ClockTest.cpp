#include "platform/os/Clock.h"

#include <chrono>
#include <gtest/gtest.h>

namespace
{

// Ticks of the performance counter, and a span of the monotonic clock in them (cut down).
using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
int64_t InTicks(std::chrono::steady_clock::duration span)
{
    return std::chrono::duration_cast<Ticks>(span).count();
}

TEST(Clock, RealCounterRunsAtTenMegahertzAndSleepReallySleeps)
{
    int64_t frequency = 0;
    ASSERT_TRUE(os::QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency, 10'000'000);

    // The readings are bracketed by the monotonic clock: one pair inside the counter's readings,
    // one outside. However long the machine takes, the counter's span lies between the two, which
    // holds only for ticks of 100 ns; and sleeping 20 ms takes at least 20 ms. Each reading is cut
    // down to whole units, so a span may come out one unit over the outer one.
    using std::chrono::steady_clock;
    const auto outerBefore = steady_clock::now();
    int64_t before = 0, after = 0;
    ASSERT_TRUE(os::QueryPerformanceCounter(&before));
    const uint32_t msBefore = os::TimeGetTime();
    const auto innerBefore = steady_clock::now();
    os::Sleep(20);
    const auto innerAfter = steady_clock::now();
    ASSERT_TRUE(os::QueryPerformanceCounter(&after));
    const uint32_t msAfter = os::TimeGetTime();
    const auto outerAfter = steady_clock::now();

    const int64_t inner = InTicks(innerAfter - innerBefore);
    EXPECT_GE(inner, 20 * 10'000);
    EXPECT_GE(after - before, inner);
    EXPECT_LE(after - before, InTicks(outerAfter - outerBefore) + 1);

    using std::chrono::milliseconds;
    const int64_t ms = msAfter - msBefore;
    EXPECT_GE(ms, std::chrono::duration_cast<milliseconds>(innerAfter - innerBefore).count());
    EXPECT_LE(ms, std::chrono::duration_cast<milliseconds>(outerAfter - outerBefore).count() + 1);
}

TEST(Clock, InjectedClockDrivesAllThreeCallsAndIsRestored)
{
    const auto wallBefore = std::chrono::steady_clock::now();
    int64_t realBefore = 0;
    os::QueryPerformanceCounter(&realBefore);
    {
        os::ManualClock clock;
        clock.SetTicks(5'000'000); // 0.5 s
        os::ScopedClockSource scope(&clock);

        int64_t count = 0;
        ASSERT_TRUE(os::QueryPerformanceCounter(&count));
        EXPECT_EQ(count, 5'000'000);
        EXPECT_EQ(os::TimeGetTime(), 500u);

        // Two sleeps of a day each: on the simulated clock they cost no real time; a real sleep
        // would run into ctest's timeout.
        constexpr uint32_t kDay = 24 * 60 * 60 * 1000;
        os::Sleep(kDay);
        os::Sleep(kDay);
        EXPECT_EQ(clock.SleepCount(), 2);
        EXPECT_EQ(clock.SleptMilliseconds(), 2u * kDay);
        os::QueryPerformanceCounter(&count);
        EXPECT_EQ(count, 5'000'000 + 2 * int64_t{kDay} * 10'000);
        EXPECT_EQ(os::TimeGetTime(), 500u + 2 * kDay);

        clock.AdvanceSeconds(0.25);
        EXPECT_EQ(clock.Ticks(), 5'000'000 + 2 * int64_t{kDay} * 10'000 + 2'500'000);
    }
    // The real clock again: it moved on by no more than the real time that passed, not by the
    // simulated two days.
    int64_t realAfter = 0;
    os::QueryPerformanceCounter(&realAfter);
    const auto wallSpan = std::chrono::steady_clock::now() - wallBefore;
    EXPECT_GE(realAfter, realBefore);
    EXPECT_LE(realAfter - realBefore, InTicks(wallSpan) + 1);
}

TEST(Clock, WithoutPerformanceCounterQueriesFailAndMillisecondsStillRun)
{
    os::ManualClock clock;
    clock.SetHasPerformanceCounter(false);
    clock.SetTicks(123 * 10'000);
    os::ScopedClockSource scope(&clock);

    int64_t value = -1;
    EXPECT_FALSE(os::QueryPerformanceFrequency(&value));
    EXPECT_EQ(value, 0);
    value = -1;
    EXPECT_FALSE(os::QueryPerformanceCounter(&value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(os::TimeGetTime(), 123u);
}

TEST(Clock, StepPerReadMovesAStandingClockForwardOnEachRead)
{
    os::ManualClock clock;
    clock.SetStepPerRead(100);
    os::ScopedClockSource scope(&clock);

    int64_t a = 0, b = 0, c = 0;
    os::QueryPerformanceCounter(&a);
    os::QueryPerformanceCounter(&b);
    os::QueryPerformanceCounter(&c);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 100);
    EXPECT_EQ(c, 200);
}

TEST(Clock, MillisecondClockWrapsAtThirtyTwoBits)
{
    os::ManualClock clock;
    clock.SetTicks((int64_t{1} << 32) * 10'000 + 70'000);
    os::ScopedClockSource scope(&clock);
    EXPECT_EQ(os::TimeGetTime(), 7u);
}

} // namespace
