// Timer: clamps on both clocks, backward steps, the freeze counter, fps and stopwatch carries.

#include <gtest/gtest.h>

#include "engine/core/CVEngineGlobals.h"
#include "engine/core/CVTimer.h"
#include "platform/os/Clock.h"

namespace
{

// Ticks per second of the performance counter, so a number of seconds is that many times this
// value in ticks.
constexpr int64_t kTicksPerSecond = os::kPerformanceFrequency;

// The clock is declared before the scope, so it is built before the scope takes its address and
// outlives the scope on teardown, because members are destroyed in reverse order.
class TimerTest : public ::testing::Test
{
protected:
    // The freeze counter is zeroed because any nonzero value makes every Update report zero frame
    // time; the previous value is put back in TearDown so it cannot leak into other tests.
    void SetUp() override
    {
        savedFreeze = g_nTimeFreeze;
        g_nTimeFreeze = 0;
        clock.SetTicks(1000 * kTicksPerSecond);
    }
    void TearDown() override { g_nTimeFreeze = savedFreeze; }

    os::ManualClock clock;
    os::ScopedClockSource scope{&clock};
    int savedFreeze = 0;
};

TEST_F(TimerTest, ClampsLongPassesOnBothClocks)
{
    // Worked cases: a 2 s pass is clamped to 0.4 s on the counter (fps 1/0.4 = 2.5) and to 0.5 s
    // on the millisecond clock (fps 2.0), while 0.02 s stays under both limits and gives 50 fps.
    struct Case
    {
        bool counter;
        double seconds;
        float frameTime;
        float fps;
    };
    const Case cases[] = {
        {true, 2.0, 0.4f, 2.5f},
        {false, 2.0, 0.5f, 2.0f},
        {true, 0.02, 0.02f, 50.0f},
        {false, 0.02, 0.02f, 50.0f},
    };
    for (const Case& c : cases)
    {
        // Set before the timer is built, because the constructor picks the clock, as the next
        // check shows.
        clock.SetHasPerformanceCounter(c.counter);
        CVTimer timer;
        EXPECT_EQ(timer.usePerformanceCounter, c.counter ? 1 : 0);
        clock.AdvanceSeconds(c.seconds);
        timer.Update();
        EXPECT_NEAR(timer.frameTime, c.frameTime, 1e-5f) << c.counter << " " << c.seconds;
        EXPECT_NEAR(timer.fps, c.fps, 1e-2f) << c.counter << " " << c.seconds;
        // Update moves last to now, so the next pass is measured from this reading.
        EXPECT_EQ(timer.last, timer.now);
    }
}

TEST_F(TimerTest, MillisecondClockWrappingCountsAsATenthOfASecond)
{
    // 10 ms before the 32-bit millisecond count wraps; the readings are extended with zeros
    clock.SetHasPerformanceCounter(false);
    // 2^32 ms minus 10 ms, so the first millisecond reading is 0xFFFFFFF6 and 20 ms later it wraps
    // to 10; with now below last, the pass counts as 0.1 s and 10 fps rather than the real 20 ms.
    clock.SetTicks((int64_t{1} << 32) * (kTicksPerSecond / 1000) - 10 * (kTicksPerSecond / 1000));
    CVTimer timer;
    EXPECT_EQ(timer.last, 0xFFFFFFF6);
    clock.AdvanceSeconds(0.02);
    timer.Update();
    EXPECT_EQ(timer.now, 10);
    EXPECT_NEAR(timer.frameTime, 0.1f, 1e-6f);
    EXPECT_NEAR(timer.fps, 10.0f, 1e-3f);
}

TEST_F(TimerTest, CounterJumpingFarBackCountsAsAThousandTicks)
{
    CVTimer timer;
    // A step back this large yields exactly 1000 ticks of frame time, and last still takes the
    // lower reading.
    clock.AdvanceTicks(-200000);
    timer.Update();
    EXPECT_NEAR(timer.frameTime, 1000.0f / kTicksPerSecond, 1e-7f);
    EXPECT_EQ(timer.last, clock.Ticks());
}

TEST_F(TimerTest, CounterSteppingSlightlyBackIsWaitedFor)
{
    CVTimer timer;
    const int64_t start = timer.last;
    // A step back of only 50000 ticks is polled until the reading is back at or past the start, so
    // the frame time is non-negative and below a millisecond.
    clock.AdvanceTicks(-50000);
    clock.SetStepPerRead(1000); // the counter moves on while the timer polls it
    timer.Update();
    EXPECT_GE(timer.now, start);
    EXPECT_GE(timer.frameTime, 0.0f);
    EXPECT_LT(timer.frameTime, 0.001f);
}

TEST_F(TimerTest, FrozenTimeStandsStillButMovesTheLastReading)
{
    CVTimer timer;
    // A running stopwatch shows that a frozen pass adds nothing to stopwatches either.
    CVStopTimer* watch = timer.AddStopTimer();
    watch->running = 1;
    g_nTimeFreeze = 3;
    clock.AdvanceSeconds(0.1);
    timer.Update();
    EXPECT_EQ(timer.frameTime, 0.0f);
    EXPECT_EQ(timer.fps, 0.0f);
    EXPECT_EQ(watch->seconds, 0.0f);
    // last still follows the clock while frozen, so the 0.1 s spent frozen is not counted in the
    // next pass after thawing.
    EXPECT_EQ(timer.last, clock.Ticks());
    // once thawed the time spent frozen never shows up
    g_nTimeFreeze = 0;
    clock.AdvanceSeconds(0.05);
    timer.Update();
    EXPECT_NEAR(timer.frameTime, 0.05f, 1e-5f);
    // Release frees the stopwatches made with AddStopTimer; any still listed are logged, as the
    // last test checks.
    timer.Release();
}

TEST_F(TimerTest, ZeroFrameTimeGivesZeroFps)
{
    clock.SetHasPerformanceCounter(false);
    CVTimer timer;
    // No millisecond has passed since construction, so frame time is 0 and fps is reported as 0
    // instead of a division by zero.
    timer.Update(); // within the same millisecond
    EXPECT_EQ(timer.frameTime, 0.0f);
    EXPECT_EQ(timer.fps, 0.0f);
}

TEST_F(TimerTest, StopwatchesCarrySecondsIntoMinutesAndHours)
{
    // Worked carries after 0.2 s: 3 min 59.9 s becomes 4 min 0.1 s; 2 h 59 min 59.9 s becomes 3 h
    // 0 min 0.1 s; 10.0 s becomes 10.2 s; a stopped watch keeps 5 min 59.9 s.
    struct Case
    {
        int running;
        int minutes;
        float seconds;
        int hours;
        int expectMinutes;
        float expectSeconds;
        int expectHours;
    };
    const Case cases[] = {
        {1, 3, 59.9f, 0, 4, 0.1f, 0},
        {1, 59, 59.9f, 2, 0, 0.1f, 3},
        {1, 0, 10.0f, 0, 0, 10.2f, 0},
        {0, 5, 59.9f, 0, 5, 59.9f, 0},
    };
    CVTimer timer;
    // One watch per case, so the array size and both loop bounds must stay equal to the number of
    // cases.
    CVStopTimer* watches[4];
    for (int i = 0; i < 4; ++i)
    {
        watches[i] = timer.AddStopTimer();
        watches[i]->running = cases[i].running;
        watches[i]->minutes = cases[i].minutes;
        watches[i]->seconds = cases[i].seconds;
        watches[i]->hours = cases[i].hours;
    }
    clock.AdvanceSeconds(0.2);
    timer.Update();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(watches[i]->minutes, cases[i].expectMinutes) << i;
        EXPECT_NEAR(watches[i]->seconds, cases[i].expectSeconds, 1e-4f) << i;
        EXPECT_EQ(watches[i]->hours, cases[i].expectHours) << i;
    }
    timer.Release();
}

TEST_F(TimerTest, StopwatchListAddRemoveAndReset)
{
    CVTimer timer;
    CVStopTimer* a = timer.AddStopTimer();
    CVStopTimer* b = timer.AddStopTimer();
    // AddStopTimer appends in call order, and a new watch starts stopped at zero.
    ASSERT_EQ(timer.stopTimers.count, 2);
    EXPECT_EQ(timer.stopTimers.data[0], a);
    EXPECT_EQ(a->running, 0);
    EXPECT_EQ(a->seconds, 0.0f);

    CVStopTimer stranger;
    // A watch that is not listed is refused with 0 and the count is unchanged; a listed one gives
    // 1, and the following entries move down.
    EXPECT_EQ(timer.RemoveStopTimer(&stranger), 0);
    EXPECT_EQ(timer.stopTimers.count, 2);
    EXPECT_EQ(timer.RemoveStopTimer(a), 1);
    ASSERT_EQ(timer.stopTimers.count, 1);
    EXPECT_EQ(timer.stopTimers.data[0], b);

    b->running = 1;
    b->hours = 2;
    b->seconds = 3.0f;
    b->Reset();
    EXPECT_EQ(b->running, 0);
    EXPECT_EQ(b->hours, 0);
    EXPECT_EQ(b->seconds, 0.0f);
    timer.Release();
    // Release empties the list and frees its storage.
    EXPECT_EQ(timer.stopTimers.count, 0);
    EXPECT_EQ(timer.stopTimers.data, nullptr);
}

} // namespace

#include "EngineTestSupport.h"

namespace
{

TEST_F(TimerTest, ReleaseWarnsAboutEachStopwatchLeftInListOrder)
{
    WorkingFolder folder;
    g_EngineLog.Open("vokLog.txt");
    CVTimer timer;
    CVStopTimer* first = timer.AddStopTimer();
    CVStopTimer* second = timer.AddStopTimer();
    // The addresses as decimal integers, the form in which the warnings print them.
    const std::string a = std::to_string(reinterpret_cast<intptr_t>(first));
    const std::string b = std::to_string(reinterpret_cast<intptr_t>(second));
    timer.Release();
    // The log is closed before its file is read back.
    g_EngineLog.Close();
    const std::vector<std::string> log = LogTexts(folder.Path() / "vokLog.txt");
    ASSERT_EQ(log.size(), 2u);
    // Only the text from ": stop timer" on is compared, because the line starts with a prefix
    // naming the method; the prefix is checked below. The warnings come in list order.
    EXPECT_EQ(log[0].substr(log[0].find(": stop timer")), ": stop timer " + a + " noch vorhanden!");
    EXPECT_EQ(log[1].substr(log[1].find(": stop timer")), ": stop timer " + b + " noch vorhanden!");
    EXPECT_EQ(log[0].rfind("WARNUNG in ", 0), 0u);
    EXPECT_NE(log[0].find("CVTimer::Release"), std::string::npos);
    EXPECT_EQ(timer.stopTimers.count, 0);
}

} // namespace
