#include "platform/os/Clock.h"

#include <chrono>
#include <gtest/gtest.h>

namespace
{

TEST(Clock, RealCounterRunsAtTenMegahertzAndSleepReallySleeps)
{
    int64_t frequency = 0;
    ASSERT_TRUE(os::QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency, 10'000'000);

    int64_t before = 0, after = 0;
    ASSERT_TRUE(os::QueryPerformanceCounter(&before));
    const uint32_t msBefore = os::TimeGetTime();
    os::Sleep(20);
    ASSERT_TRUE(os::QueryPerformanceCounter(&after));
    const uint32_t msAfter = os::TimeGetTime();

    EXPECT_GE(after - before, 20 * 10'000); // ticks of 100 ns
    EXPECT_LT(after - before, 10'000'000);  // and not in some other unit
    EXPECT_GE(msAfter - msBefore, 19u);
    EXPECT_LT(msAfter - msBefore, 1000u);
}

TEST(Clock, InjectedClockDrivesAllThreeCallsAndIsRestored)
{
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

        const auto wallStart = std::chrono::steady_clock::now();
        os::Sleep(1000);
        os::Sleep(1000);
        EXPECT_LT(std::chrono::steady_clock::now() - wallStart, std::chrono::milliseconds(500));
        EXPECT_EQ(clock.SleepCount(), 2);
        EXPECT_EQ(clock.SleptMilliseconds(), 2000u);
        os::QueryPerformanceCounter(&count);
        EXPECT_EQ(count, 25'000'000);
        EXPECT_EQ(os::TimeGetTime(), 2500u);

        clock.AdvanceSeconds(0.25);
        EXPECT_EQ(clock.Ticks(), 27'500'000);
    }
    int64_t realAfter = 0;
    os::QueryPerformanceCounter(&realAfter);
    EXPECT_GE(realAfter, realBefore); // the real clock again, not the simulated 2.75 s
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
